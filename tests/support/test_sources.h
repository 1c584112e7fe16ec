#pragma once

// Stand-ins that let session tests read samples and scan folders without the XML reader and the
// folder scanner: the source file is a small comma-separated table (first line: column names).

#include "platform/error.h"
#include "platform/file_util.h"
#include "session/folder_choice_options.h"
#include "session/session_object_factory.h"
#include "source/fixed_rows_reader.h"
#include "source/xml_source_options.h"
#include "support/test_util.h"

#include <QDir>
#include <QFileInfo>

namespace lorvane::test {

class TestXmlSourceOptions : public XmlSourceOptions {
    LORVANE_RTTI_CLASS(TTestXmlSourceOptions)
public:
    std::unique_ptr<DataReader> CreateDataReader() override { return std::make_unique<FixedRowsReader>(); }
    void ConfigDataReader() override {
        if (!IsRegularFile(SourceFile))
            throw Error(QStringLiteral("Can not find file: ") + SourceFile);
        const QString text = QString::fromUtf8(ReadWholeFile(SourceFile));
        if (text.isEmpty())
            throw Error(QStringLiteral("The file is empty: ") + SourceFile);
        QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        const QStringList names = lines.takeFirst().split(u',');
        QList<QStringList> rows;
        for (const QString& line : lines)
            rows << line.split(u',');
        static_cast<FixedRowsReader&>(Reader()).SetData(names, rows);
        ++ConfigCount;
    }
    int ConfigCount = 0;
};

// Lists DataFolder's files whose names end in the filter's extension, sorted by name.
class TestFolderChoiceOptions : public FolderChoiceOptions {
    LORVANE_RTTI_CLASS(TTestFolderChoiceOptions)
protected:
    QStringList ScanFiles(QString* firstFile) override {
        QStringList files;
        if (DataFolder.isEmpty())
            return files;
        const QString ext = Filter.mid(Filter.lastIndexOf(u'.'));
        for (const QFileInfo& info : QDir(DataFolder).entryInfoList(QDir::Files, QDir::Name)) {
            if (ext != QStringLiteral(".*") && !info.fileName().endsWith(ext))
                continue;
            files << info.filePath();
            if (firstFile->isEmpty() && info.size() > 0)
                *firstFile = info.filePath();
        }
        return files;
    }
};

// The product's factory with the stand-ins in place of the XML source and folder options.
inline std::unique_ptr<ConvertSessionObjectFactory> MakeTestFactory() {
    RttiUtil::RegisterRttiClass<TestXmlSourceOptions>(
        QStringLiteral("UTestXmlSourceOptions.TTestXmlSourceOptions"));
    RttiUtil::RegisterRttiClass<TestFolderChoiceOptions>(
        QStringLiteral("UTestFolderChoiceOptions.TTestFolderChoiceOptions"));
    auto factory = std::make_unique<ConvertSessionObjectFactory>();
    factory->RegisterSourceClass(QStringLiteral("Xml"), QStringLiteral("SourceOptions"),
                                 QStringLiteral("TestXmlSourceOptions"));
    factory->RegisterSourceClass(QStringLiteral("Xml"), QStringLiteral("SourceSetChoiceOptions"),
                                 QStringLiteral("TestFolderChoiceOptions"));
    return factory;
}

} // namespace lorvane::test
