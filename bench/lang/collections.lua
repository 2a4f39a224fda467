local l = {}
for i = 1, 200000 do
  l[#l + 1] = i % 1000
end
local s = 0
for _, x in ipairs(l) do
  s = s + x
end
local d = {}
local n = 0
for i = 1, 100000 do
  d['k' .. i] = i % 1000
  n = n + 1
end
local t = 0
for i = 1, 100000 do
  t = t + d['k' .. i]
end
print(s, t, #l, n)
