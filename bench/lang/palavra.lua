local counts, distinct, total = {}, 0, 0
for i = 1, 20000 do
  local line = string.format('w%d  w%d w%d w%d w%d', i * 7 % 97, i * 13 % 89, i * 29 % 83, i % 79, i * 3 % 71)
  for w in line:gmatch('%S+') do
    if not counts[w] then distinct = distinct + 1 end
    counts[w] = (counts[w] or 0) + 1
    total = total + 1
  end
end
print(distinct, total, counts['w5'])
