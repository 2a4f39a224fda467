local modelo = 'Caro {nome}, seu pedido {num} segue para {cidade}; {nome}, obrigado pela compra.'
local cidades = {'recife', 'natal', 'belem', 'manaus', 'curitiba'}
local t, s = 0, nil
for i = 1, 50000 do
  s = modelo:gsub('{nome}', 'cliente' .. i)
  s = s:gsub('{num}', tostring(i * 7))
  s = s:gsub('{cidade}', cidades[i % 5 + 1]:upper())
  t = t + #s
end
print(t, s)
