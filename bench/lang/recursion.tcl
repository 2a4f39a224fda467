proc acumula {n} {
  if {$n == 0} { return 0 }
  return [expr {$n + [acumula [expr {$n - 1}]]}]
}
proc main {} {
  set t 0
  for {set i 0} {$i < 300} {incr i} { set t [expr {$t + [acumula 900]}] }
  puts $t
}
main
