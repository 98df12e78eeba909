# Writes the Qt licence as the About dialog shows it: the licence texts Qt comes under, then the copyright
# notices of Debian's copyright file for Qt. The file's header paragraph, which describes Debian's
# packaging (its source, the files it leaves out), is no notice and is left out.
#
# cmake -DLICENCES=<text>;<text> -DCOPYRIGHT=<Debian copyright file> -DOUTPUT=<file> -P qt_licence.cmake

set(text "")
foreach(licence ${LICENCES})
    file(READ ${licence} licence_text)
    string(APPEND text "${licence_text}\n\n")
endforeach()

file(READ ${COPYRIGHT} copyright)
string(FIND "${copyright}" "\nFiles:" notices_start)
if(notices_start EQUAL -1)
    message(FATAL_ERROR "${COPYRIGHT} lists no files")
endif()
math(EXPR notices_start "${notices_start} + 1")
string(SUBSTRING "${copyright}" ${notices_start} -1 notices)
string(APPEND text "Copyright notices\n=================\n\n${notices}")

file(WRITE ${OUTPUT} "${text}")
