proc main {} {
  set total 0
  for {set i 1} {$i <= 20000} {incr i} {
    set line [format {w%d  w%d w%d w%d w%d} [expr {$i * 7 % 97}] [expr {$i * 13 % 89}] \
      [expr {$i * 29 % 83}] [expr {$i % 79}] [expr {$i * 3 % 71}]]
    foreach w [regexp -all -inline {\S+} $line] {
      dict incr counts $w
      incr total
    }
  }
  puts "[dict size $counts] $total [dict get $counts w5]"
}
main
