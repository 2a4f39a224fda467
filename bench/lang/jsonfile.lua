-- Lua has no JSON reader of its own: the text becomes a table constructor.
local f = assert(io.open('dados.json'))
local text = f:read('a')
f:close()
text = text:gsub('"([%w_]+)":', '["%1"]='):gsub('%[', '{'):gsub('%]', '}')
-- the key brackets turned into braces above are put back
text = text:gsub('{"([%w_]+)"}=', '["%1"]=')
local d = load('return ' .. text)()
local s, t = 0, 0
for _, r in ipairs(d) do
  s = s + r.valor
  t = t + #r.tags
end
print(#d, s, t)
