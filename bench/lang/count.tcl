proc main {} {
  set s 0
  set i 0
  while {$i < 1000000} {
    set s [expr {$s + $i * 2 % 7}]
    incr i
  }
  puts $s
}
main
