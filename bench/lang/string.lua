-- Lua builds long strings through a table of pieces.
local parts = {}
for i = 1, 300000 do
  parts[#parts + 1] = 'abc'
end
local s = table.concat(parts)
print(#s)
