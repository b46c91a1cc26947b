# The colour module's parts that need no Office: number format codes and
# the reading of Calc's HTML export.
if(TV_PROGRAMS)
  tv_unit(test_CalcColor SOURCES unit/test_CalcColor.cpp ${TV_ROOT}/office/CalcColor.cpp ${TV_ROOT}/office/NumColor.cpp ${TV_ROOT}/office/HtmlLooks.cpp
          ${TV_ROOT}/table/CalcCom.cpp
          OBJECTS tv_record tv_common LIBS uno)
  add_dependencies(test_CalcColor unoheaders)
  set_tests_properties(test_CalcColor PROPERTIES ENVIRONMENT
    "LANG=C.UTF-8;LD_LIBRARY_PATH=/usr/lib/libreoffice/program")
endif()
