tv_unit(test_MsgDisp SOURCES unit/test_MsgDisp.cpp ${TV_ROOT}/common/MsgDisp.cpp ${TV_ROOT}/converter/MsgWindow.cpp
        LIBS PkgConfig::GTK2)
