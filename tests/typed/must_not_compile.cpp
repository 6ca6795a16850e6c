// Statements of the typed layer that must not compile, one per value of CASE (ctest
// compiles this file once per case with -fsyntax-only and looks for the message); CASE 0
// is the control that compiles. A format literal case is named by its error number: one
// per error the format compiler produces.
#include <string_view>

#include "rtlib/rtlib.hpp"

void statements() {
  [[maybe_unused]] int32_t n = 0;
#if CASE == 0
  rtlib::write(6, rtlib::format("(' ',3I4)"), n, 2, 3);
  rtlib::read(5, n);
#elif CASE == 1  // an item type with no entry
  rtlib::write(6, 1L);
#elif CASE == 2
  rtlib::write(6, true);
#elif CASE == 3
  rtlib::write(6, 1u);
#elif CASE == 4  // READ into a constant
  const int32_t k = 0;
  rtlib::read(5, k);
#elif CASE == 5
  rtlib::read(5, 3);
#elif CASE == 6
  std::string_view text = "abc";
  rtlib::read(5, text);
#elif CASE == 971
  rtlib::write(6, rtlib::format("(ES4.5)"), 1.0);
#elif CASE == 972
  rtlib::write(6, rtlib::format("(EN10.3E0)"), 1.0);
#elif CASE == 980
  rtlib::write(6, rtlib::format("(I)"), n);
#elif CASE == 981
  rtlib::write(6, rtlib::format("I5"), n);
#elif CASE == 982
  rtlib::write(6, rtlib::format("(T0)"), n);
#elif CASE == 983
  rtlib::write(6, rtlib::format("(I5,3Q)"), n);
#elif CASE == 984
  rtlib::write(6, rtlib::format("(H)"), n);
#elif CASE == 986
  rtlib::write(6, rtlib::format("((((((((((((((((((I2))))))))))))))))))"), n);
#elif CASE == 987
  rtlib::write(6, rtlib::format("(I5, F6)"), n);
#elif CASE == 988
  rtlib::write(6, rtlib::format("('abc)"), n);
#elif CASE == 989
  rtlib::write(6, rtlib::format("(C)"), n);
#elif CASE == 990
  rtlib::read(5, rtlib::format("(I5.6)"), n);
#elif CASE == 991
  rtlib::write(6, rtlib::format("(99999999999X)"), n);
#elif CASE == 996
  rtlib::write(6, rtlib::format("(O4.5)"), n);
#elif CASE == 997
  rtlib::write(6, rtlib::format("(B4.5)"), n);
#elif CASE == 998
  rtlib::write(6, rtlib::format("(Z4.5)"), n);
#endif
}
