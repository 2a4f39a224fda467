def main():
    with open('linhas.txt', 'w') as f:
        for i in range(1, 100001):
            f.write('linha numero %d\n' % i)
    n = 0
    t = 0
    with open('linhas.txt') as f:
        for line in f:
            n += 1
            t += len(line.rstrip('\n'))
    print(n, t)


main()
