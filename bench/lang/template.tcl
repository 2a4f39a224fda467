proc main {} {
  set modelo {Caro {nome}, seu pedido {num} segue para {cidade}; {nome}, obrigado pela compra.}
  set cidades {recife natal belem manaus curitiba}
  set t 0
  for {set i 1} {$i <= 50000} {incr i} {
    set s [string map [list "{nome}" "cliente$i"] $modelo]
    set s [string map [list "{num}" [expr {$i * 7}]] $s]
    set s [string map [list "{cidade}" [string toupper [lindex $cidades [expr {$i % 5}]]]] $s]
    incr t [string length $s]
  }
  puts "$t $s"
}
main
