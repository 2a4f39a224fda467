local l = {}
for i = 1, 200000 do l[i] = 'v' .. (i * 7919 % 200003) end
table.sort(l)
print(l[1], l[100001], l[200000])
