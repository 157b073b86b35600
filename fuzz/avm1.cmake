# The ActionScript interpreter: arbitrary action records run under budgets.
swf2pdf_fuzz(avm1_actions SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/avm1_actions_fuzz.cpp DEPS swf2pdf_engine_avm1)
