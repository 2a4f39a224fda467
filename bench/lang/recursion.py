def acumula(n):
    if n == 0:
        return 0
    return n + acumula(n - 1)


def main():
    t = 0
    for _ in range(300):
        t = t + acumula(900)
    print(t)


main()
