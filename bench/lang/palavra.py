def main():
    counts = {}
    total = 0
    for i in range(1, 20001):
        line = 'w%d  w%d w%d w%d w%d' % (i * 7 % 97, i * 13 % 89, i * 29 % 83, i % 79, i * 3 % 71)
        for w in line.split():
            counts[w] = counts.get(w, 0) + 1
            total += 1
    print(len(counts), total, counts['w5'])


main()
