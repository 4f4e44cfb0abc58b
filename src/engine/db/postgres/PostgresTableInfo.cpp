#include "engine/db/postgres/PostgresTableInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/Error.h"
#include "engine/db/postgres/PostgresError.h"

namespace rowsmith::db {

namespace {

// One row per column (or one row with NULL columns for a table without
// any); key_position orders the primary key columns, 0 for the others.
constexpr const char* kCatalogQuery = R"sql(
SELECT c.relkind,
       quote_ident(n.nspname) || '.' || quote_ident(c.relname),
       CASE WHEN pg_catalog.pg_table_is_visible(c.oid) THEN c.relname
            ELSE n.nspname || '.' || c.relname END,
       a.attnum, a.attname, quote_ident(tn.nspname) || '.' || quote_ident(t.typname),
       a.attgenerated <> '',
       coalesce(array_position(i.indkey::int2[], a.attnum), -1) + 1,
       c.relname
  FROM pg_catalog.pg_class c
  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
  LEFT JOIN pg_catalog.pg_attribute a
    ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
  LEFT JOIN pg_catalog.pg_type t ON t.oid = a.atttypid
  LEFT JOIN pg_catalog.pg_namespace tn ON tn.oid = t.typnamespace
  LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary
 WHERE c.oid = $1::oid
 ORDER BY a.attnum)sql";

// Whether an UPDATE runs AFTER ROW triggers (tgtype: row 1, update 16;
// before 2 and instead 64 unset) that are enabled, on the table or its
// partitions or children, other than the foreign key triggers of another
// table.
constexpr const char* kTriggerQuery = R"sql(
WITH RECURSIVE tree(relid) AS (
  SELECT $1::oid
  UNION SELECT h.inhrelid FROM pg_catalog.pg_inherits h JOIN tree ON h.inhparent = tree.relid)
SELECT EXISTS (
  SELECT 1 FROM pg_catalog.pg_trigger g JOIN tree ON g.tgrelid = tree.relid
   WHERE g.tgenabled <> 'D' AND (g.tgtype & 17) = 17 AND (g.tgtype & 66) = 0
     AND (NOT g.tgisinternal OR g.tgconstrrelid IN (SELECT relid FROM tree))))sql";

// An engine that speaks PostgreSQL's protocol without its trigger catalog
// has no such triggers to tell of: its tables keep their groups. A failure
// inside the caller's transaction is undone, so that the transaction goes on.
bool readAfterRowTriggers(PGconn* connection, const std::string& oid) {
  const bool inTransaction = PQtransactionStatus(connection) == PQTRANS_INTRANS;
  if (inTransaction) PgResultPtr(PQexec(connection, "SAVEPOINT rowsmith_triggers"));
  const char* parameters[] = {oid.c_str()};
  PgResultPtr result(
      PQexecParams(connection, kTriggerQuery, 1, nullptr, parameters, nullptr, nullptr, 0));
  const bool answered =
      result && PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1;
  const bool found = answered && PQgetvalue(result.get(), 0, 0)[0] == 't';
  if (inTransaction)
    PgResultPtr(PQexec(connection, answered ? "RELEASE rowsmith_triggers"
                                            : "ROLLBACK TO rowsmith_triggers; "
                                              "RELEASE rowsmith_triggers"));
  return found;
}

}  // namespace

PostgresTableInfo PostgresTableInfo::load(PGconn* connection, Oid table) {
  const std::string oid = std::to_string(table);
  const char* parameters[] = {oid.c_str()};
  PgResultPtr result(
      PQexecParams(connection, kCatalogQuery, 1, nullptr, parameters, nullptr, nullptr, 0));
  if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    throwPostgresError("Cannot read the catalog entry of table " + oid, connection, result.get());
  PGresult* rows = result.get();
  if (PQntuples(rows) == 0) throw Error("Table " + oid + " is not in the catalog");

  PostgresTableInfo info;
  info.m_kind = PQgetvalue(rows, 0, 0)[0];
  info.m_sqlName = PQgetvalue(rows, 0, 1);
  info.m_displayName = PQgetvalue(rows, 0, 2);
  info.m_name = PQgetvalue(rows, 0, 8);
  std::vector<std::pair<int, int>> key;  // (position, attnum)
  for (int row = 0; row < PQntuples(rows); ++row) {
    if (PQgetisnull(rows, row, 3)) continue;
    const int attnum = std::atoi(PQgetvalue(rows, row, 3));
    info.m_columns[attnum] = Column{PQgetvalue(rows, row, 4), PQgetvalue(rows, row, 5),
                                    PQgetvalue(rows, row, 6)[0] == 't'};
    const int position = std::atoi(PQgetvalue(rows, row, 7));
    if (position > 0) key.emplace_back(position, attnum);
  }
  std::sort(key.begin(), key.end());
  for (const auto& [position, attnum] : key) info.m_primaryKey.push_back(attnum);
  info.m_afterRowTriggers = readAfterRowTriggers(connection, oid);
  return info;
}

}  // namespace rowsmith::db
