local f = assert(io.open('linhas.txt', 'w'))
for i = 1, 100000 do f:write('linha numero ', i, '\n') end
f:close()
local n, t = 0, 0
for line in io.lines('linhas.txt') do
  n = n + 1
  t = t + #line
end
print(n, t)
