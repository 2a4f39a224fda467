# Writes dados.json (about 10 MB) for json.*: a list of records.
import json

CIDADES = ['recife', 'natal', 'belem', 'manaus', 'curitiba']
records = [{'id': i, 'nome': 'item %d' % i, 'cidade': CIDADES[i % 5],
            'tags': ['a%d' % (i % 7), 'b%d' % (i % 11), 'c'], 'valor': i % 1000}
           for i in range(1, 105001)]
with open('dados.json', 'w') as f:
    json.dump(records, f)
