/* Empty on purpose: the C++ library's headers include this file of a 32-bit
   glibc, which a freestanding DOS build neither has nor needs. */
