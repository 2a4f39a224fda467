import json


def main():
    with open('dados.json') as f:
        d = json.load(f)
    s = 0
    t = 0
    for r in d:
        s += r['valor']
        t += len(r['tags'])
    print(len(d), s, t)


main()
