def main():
    s = 0
    i = 0
    while i < 1000000:
        s = s + i * 2 % 7
        i = i + 1
    print(s)


main()
