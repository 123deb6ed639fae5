#pragma once

// `burnbox-sim encrypt-definition IN.ini OUT.dat [--key HEX]`: makes an
// encrypted custom flash definition from a plain one, with the built-in key
// or a station's own. `args` are the words after the verb.
int run_encrypt_definition(int argc, char** args);

extern const char* const kEncryptDefinitionUsage;
