// The public key of the database's maker, built into the programs from update/database_key.pem
// (a PEM text as HVX.KEY holds it).
#pragma once

namespace update {

const char* BuiltInPublicKeyText();

}  // namespace update
