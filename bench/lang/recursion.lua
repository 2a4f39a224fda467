local function acumula(n)
  if n == 0 then return 0 end
  return n + acumula(n - 1)
end
local t = 0
for _ = 1, 300 do t = t + acumula(900) end
print(t)
