# Run by CPack on the staged tree, after its plain strip: what dh_strip also
# takes out of Debian's binaries, the compiler's .comment and .note sections.
foreach(elf usr/lib/flowmon/flowmon usr/lib/flowmon/c_files/main.so)
    execute_process(
        COMMAND strip --remove-section=.comment --remove-section=.note
                ${CPACK_TEMPORARY_DIRECTORY}/${elf}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "strip ${elf}: ${rc}")
    endif()
endforeach()
