proc main {} {
  set f [open linhas.txt w]
  for {set i 1} {$i <= 100000} {incr i} { puts $f "linha numero $i" }
  close $f
  set n 0
  set t 0
  set f [open linhas.txt r]
  while {[gets $f line] >= 0} {
    incr n
    incr t [string length $line]
  }
  close $f
  puts "$n $t"
}
main
