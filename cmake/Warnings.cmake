# Every target of the project builds without warnings; -Werror keeps it so.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
