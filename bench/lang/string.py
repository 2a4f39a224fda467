def main():
    s = ''
    for i in range(1, 300001):
        s = s + 'abc'
    print(len(s))


main()
