#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace lorvane {

class ConvertSession;
class ConvertUIPackage;
class DataConvertController;
class WizardObjectFactory;

// The controllers of a session in their fixed order, loaded, saved and checked together.
class ConvertSessionFormMapper {
public:
    void Add(DataConvertController* controller) { controllers_.push_back(controller); }
    const std::vector<DataConvertController*>& Controllers() const { return controllers_; }
    void LoadAll();
    void SaveAll();
    // Stops at the first controller that refuses (it has shown why).
    bool CheckAll();

private:
    std::vector<DataConvertController*> controllers_;
};

// Connects the pages' controllers with the session and its file.
class ConvertSessionSaveLoadAgent {
public:
    ConvertSessionSaveLoadAgent(ConvertSession& session, ConvertSessionFormMapper& mapper)
        : session_(session), mapper_(mapper) {}
    // The session loads the file (it joins the recent sessions), then every page shows it.
    void LoadFromFile(const QString& fileName);
    // Every page into the session, then the session into the file (the old file kept as ".bak").
    void SaveToFile(const QString& fileName);
    bool Check() { return mapper_.CheckAll(); }
    // Every page into the session, then whether it differs from its file (or has none yet) and
    // holds something worth saving.
    bool IsChanged();

private:
    ConvertSession& session_;
    ConvertSessionFormMapper& mapper_;
};

// The eight controllers of one session, bound to its options and to the packages of its pages,
// with the changes of one area passed on to the areas that depend on it.
class ConvertSessionViewConfiguration {
public:
    ConvertSessionViewConfiguration(ConvertSession& session, ConvertUIPackage& package, const WizardObjectFactory& factory);
    ~ConvertSessionViewConfiguration();

    DataConvertController& SourceSet() const { return *controllers_[0]; }
    DataConvertController& DestSet() const { return *controllers_[1]; }
    DataConvertController& ItemMap() const { return *controllers_[2]; }
    DataConvertController& FieldMap() const { return *controllers_[3]; }
    DataConvertController& Preview() const { return *controllers_[4]; }
    DataConvertController& RowsSelect() const { return *controllers_[5]; }
    DataConvertController& Execute() const { return *controllers_[6]; }
    DataConvertController& Misc() const { return *controllers_[7]; }

    ConvertSessionFormMapper& Mapper() { return mapper_; }
    ConvertSessionSaveLoadAgent& Agent() { return *agent_; }

    void LoadFromFile(const QString& fileName) { agent_->LoadFromFile(fileName); }
    void SaveAll() { mapper_.SaveAll(); }
    bool Check() { return agent_->Check(); }
    void SaveSessionFile(const QString& fileName) { agent_->SaveToFile(fileName); }
    void ViewTarget();

private:
    void sourceSetChanged();
    void destSetChanged();
    void fieldMapChanged();

    ConvertSession& session_;
    ConvertUIPackage& package_;
    std::vector<std::unique_ptr<DataConvertController>> controllers_;
    ConvertSessionFormMapper mapper_;
    std::unique_ptr<ConvertSessionSaveLoadAgent> agent_;
};

} // namespace lorvane
