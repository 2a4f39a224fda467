def main():
    modelo = 'Caro {nome}, seu pedido {num} segue para {cidade}; {nome}, obrigado pela compra.'
    cidades = ['recife', 'natal', 'belem', 'manaus', 'curitiba']
    t = 0
    for i in range(1, 50001):
        s = modelo
        s = s.replace('{nome}', 'cliente' + str(i))
        s = s.replace('{num}', str(i * 7))
        s = s.replace('{cidade}', cidades[i % 5].upper())
        t += len(s)
    print(t, s)


main()
