def main():
    l = []
    for i in range(1, 200001):
        l.append(i % 1000)
    s = 0
    for x in l:
        s = s + x
    d = {}
    for i in range(1, 100001):
        d['k' + str(i)] = i % 1000
    t = 0
    for i in range(1, 100001):
        t = t + d['k' + str(i)]
    print(s, t, len(l), len(d))


main()
