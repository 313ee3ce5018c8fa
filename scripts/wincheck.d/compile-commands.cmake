# cmake -DFILE=compile_commands.json -P compile-commands.cmake
# Prints each entry as one line: directory, a tab, the command.
file(READ "${FILE}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON directory GET "${json}" ${i} directory)
    string(JSON command GET "${json}" ${i} command)
    message(NOTICE "${directory}\t${command}")
endforeach()
