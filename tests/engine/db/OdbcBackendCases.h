#pragma once

// Cases of the ODBC backend that every ODBC driver must pass, on top of the
// shared suite (OdbcBackendCasesSupport.cpp). Each ODBC test file
// instantiates OdbcBackendCases with its target.

#include "engine/db/BackendSuite.h"

namespace rowsmith::db::testing {

class OdbcBackendCases : public BackendSuite {};

}  // namespace rowsmith::db::testing
