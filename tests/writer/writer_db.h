#pragma once

#include "db/db_object_factory.h"
#include "db/postgres_db_helper.h"
#include "support/pg_test_support.h"
#include "table/catalog_classes.h"
#include "writer/postgres_writer.h"

#include <QString>
#include <memory>

namespace lorvane::test {

// What the writer tests start from: the classes a writer run creates by name, and a connection of
// the test role through the factory the writers are made with, with an empty schema of the test's
// own (tests run at the same time, each in its schema).
struct WriterDb {
    std::unique_ptr<DBObjectFactory> factory;
    pg::Connection* connection = nullptr;

    void Open(const QString& schema) {
        RegisterValueClasses();
        RegisterCatalogClasses();
        RegisterWriterClasses();
        RegisterLogonClasses();
        factory = std::make_unique<DBObjectFactory>(QStringLiteral("Postgres"));
        connection = factory->GetConnection();
        connection->Settings() = PgTestSettings();
        connection->Connect();
        const QString name = connection->EscapeIdentifier(schema);
        connection->Exec(QStringLiteral("drop schema if exists ") + name + QStringLiteral(" cascade; create schema ") + name);
    }
};

} // namespace lorvane::test
