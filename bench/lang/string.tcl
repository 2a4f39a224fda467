proc main {} {
  set s ""
  for {set i 1} {$i <= 300000} {incr i} {
    append s abc
  }
  puts [string length $s]
}
main
