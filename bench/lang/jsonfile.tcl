# Tcl has no JSON reader in its core: the text becomes nested Tcl lists,
# objects as key-value lists (dicts).
proc main {} {
  set f [open dados.json r]
  set text [read $f]
  close $f
  set d [lindex [string map {\[ \{ \] \} \": \" , " "} $text] 0]
  set s 0
  set t 0
  foreach r $d {
    incr s [dict get $r valor]
    incr t [llength [dict get $r tags]]
  }
  puts "[llength $d] $s $t"
}
main
