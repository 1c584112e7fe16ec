#include "db/pg/pipeline.h"

#include "db/pg/connection.h"
#include "platform/utf8.h"

#include <libpq-fe.h>

namespace lorvane {

namespace {

struct ParamArrays {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    explicit ParamArrays(const EncodedParams& p) {
        const int n = p.Count();
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        for (int i = 0; i < n; ++i) {
            values[i] = p.Value(i);
            lengths[i] = p.Length(i);
            formats[i] = p.IsBinary(i) ? 1 : 0;
        }
    }
};

// Reads the results of one pipeline segment up to its sync. The first failure is kept.
void readSegment(pg::Connection& connection, std::optional<pg::PgError>& failure) {
    PGconn* conn = connection.Handle();
    while (true) {
        PGresult* res = PQgetResult(conn);
        if (!res) {
            if (PQstatus(conn) == CONNECTION_BAD) {
                if (!failure)
                    failure = connection.Failure();
                return;
            }
            continue; // the end of one query's results
        }
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            return;
        }
        if ((status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR) && !failure)
            failure = connection.Failure(res);
        PQclear(res);
    }
}

class PipelineScope {
public:
    explicit PipelineScope(pg::Connection& connection) : conn_(connection.Handle()) {
        connection.BeforeCommand();
        if (PQenterPipelineMode(conn_) != 1)
            throw connection.Failure();
    }
    ~PipelineScope() {
        if (conn_ && PQpipelineStatus(conn_) != PQ_PIPELINE_OFF)
            PQexitPipelineMode(conn_);
    }

private:
    PGconn* conn_;
};

[[noreturn]] void raiseSendFailure(pg::Connection& connection) {
    throw connection.Failure();
}

} // namespace

void EncodedParams::add(QByteArrayView bytes, bool binary) {
    const qsizetype offset = bytes_.size();
    bytes_.append(bytes.data(), bytes.size());
    bytes_.append('\0');
    entries_.push_back(Entry{offset, int(bytes.size()), false, binary});
}

void EncodedParams::AddUtf8(QStringView text) {
    const qsizetype offset = bytes_.size();
    bytes_.resize(offset + MaxUtf8Bytes(text.size()) + 1);
    char* begin = bytes_.data() + offset;
    char* end = WriteUtf8(begin, text, Utf8Escapes::None);
    *end = '\0';
    const qsizetype length = end - begin;
    bytes_.truncate(offset + length + 1);
    entries_.push_back(Entry{offset, int(length), false, false});
}

std::vector<std::optional<pg::PgError>> PgPipeline::ExecEach(pg::Connection& connection, const QString& sql,
                                                             const std::vector<Oid>& paramTypes,
                                                             const std::vector<EncodedParams>& rows) {
    std::vector<std::optional<pg::PgError>> outcome(rows.size());
    if (rows.empty())
        return outcome;
    PGconn* conn = connection.Handle();
    const QByteArray text = connection.Encode(sql);
    {
        PipelineScope scope(connection);
        size_t sent = 0;
        for (const EncodedParams& p : rows) {
            const ParamArrays a(p);
            // Parsed again each time: every row is a transaction of its own, and a pooler may
            // serve the next one from another server connection.
            if (PQsendQueryParams(conn, text.constData(), p.Count(), paramTypes.empty() ? nullptr : paramTypes.data(),
                                  a.values.data(), a.lengths.data(), a.formats.data(), 0) != 1 ||
                PQpipelineSync(conn) != 1)
                break;
            ++sent;
        }
        if (PQflush(conn) != 0 && sent == rows.size())
            sent = 0;
        for (size_t i = 0; i < sent; ++i)
            readSegment(connection, outcome[i]);
        if (sent < rows.size()) {
            const pg::PgError lost = connection.Failure();
            for (size_t i = sent; i < rows.size(); ++i)
                outcome[i] = lost;
        }
    }
    return outcome;
}

std::optional<pg::PgError> PgPipeline::ExecGroup(pg::Connection& connection, const QString& sql,
                                                 const std::vector<Oid>& paramTypes,
                                                 const std::vector<EncodedParams>& rows) {
    std::optional<pg::PgError> failure;
    if (rows.empty())
        return failure;
    PGconn* conn = connection.Handle();
    const QByteArray text = connection.Encode(sql);
    {
        PipelineScope scope(connection);
        // The unnamed statement lives as long as the group's transaction needs it.
        if (PQsendPrepare(conn, "", text.constData(), int(paramTypes.size()),
                          paramTypes.empty() ? nullptr : paramTypes.data()) != 1)
            raiseSendFailure(connection);
        for (const EncodedParams& p : rows) {
            const ParamArrays a(p);
            if (PQsendQueryPrepared(conn, "", p.Count(), a.values.data(), a.lengths.data(), a.formats.data(), 0) != 1)
                raiseSendFailure(connection);
        }
        if (PQpipelineSync(conn) != 1)
            raiseSendFailure(connection);
        readSegment(connection, failure);
    }
    return failure;
}

void PgPipeline::ExecAllOrNothing(pg::Connection& connection, const QStringList& statements,
                                  const std::vector<EncodedParams>& params) {
    PGconn* conn = connection.Handle();
    std::optional<pg::PgError> failure;
    {
        PipelineScope scope(connection);
        for (qsizetype i = 0; i < statements.size(); ++i) {
            const QByteArray sql = connection.Encode(statements[i]);
            const ParamArrays a(params[i]);
            if (PQsendQueryParams(conn, sql.constData(), params[i].Count(), nullptr, a.values.data(),
                                  a.lengths.data(), a.formats.data(), 0) != 1)
                raiseSendFailure(connection);
        }
        if (PQpipelineSync(conn) != 1)
            raiseSendFailure(connection);
        readSegment(connection, failure);
    }
    if (failure)
        throw *failure;
}

void ExecEncoded(pg::Connection& connection, const QString& sql, const EncodedParams& params) {
    connection.BeforeCommand();
    PGconn* conn = connection.Handle();
    const QByteArray text = connection.Encode(sql);
    const ParamArrays a(params);
    connection.TakeFinalResult(PQexecParams(conn, text.constData(), params.Count(), nullptr, a.values.data(),
                                            a.lengths.data(), a.formats.data(), 0));
}

} // namespace lorvane
