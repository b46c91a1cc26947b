tv_unit(test_CalcGet SOURCES unit/test_CalcGet.cpp ${TV_ROOT}/converter/CalcGet.cpp
        ${TV_ROOT}/table/CalcCom.cpp ${TV_ROOT}/common/ExString.cpp
        ${TV_ROOT}/common/FileIo.cpp ${TV_ROOT}/common/VersionGet.cpp
        OBJECTS tv_record)
