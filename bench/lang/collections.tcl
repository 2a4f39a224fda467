proc main {} {
  set l {}
  for {set i 1} {$i <= 200000} {incr i} {
    lappend l [expr {$i % 1000}]
  }
  set s 0
  foreach x $l {
    set s [expr {$s + $x}]
  }
  set d [dict create]
  for {set i 1} {$i <= 100000} {incr i} {
    dict set d k$i [expr {$i % 1000}]
  }
  set t 0
  for {set i 1} {$i <= 100000} {incr i} {
    set t [expr {$t + [dict get $d k$i]}]
  }
  puts "$s $t [llength $l] [dict size $d]"
}
main
