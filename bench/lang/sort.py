def main():
    l = []
    for i in range(1, 200001):
        l.append('v' + str(i * 7919 % 200003))
    l.sort()
    print(l[0], l[100000], l[199999])


main()
