proc main {} {
  set l {}
  for {set i 1} {$i <= 200000} {incr i} { lappend l v[expr {$i * 7919 % 200003}] }
  set l [lsort $l]
  puts "[lindex $l 0] [lindex $l 100000] [lindex $l 199999]"
}
main
