// The generation window's state and row texts without a screen (keys stand
// for their texts): an unknown balance marks the estimate unpaid and keeps
// sending off until account data arrive; a balance equal to the cost
// allows it; a result shows the final cost and turns sending off until the
// prompt changes; a failure without a message says "failed" in red; a
// result the window did not ask for changes nothing, and nor does one of
// another request while the window waits for its own; a cleared prompt costs
// nothing; account data reach the open window, and an
// unchanged balance still replaces the model and key.
#include "ui/general/genai_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online/genai_account.h"

namespace ovix::mp::general {
namespace {

struct DialogDelete {
    void operator()(IDialogWindow* d) const { delete d; }
};

class GenAiDialogState : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_.reset(dynamic_cast<CGenAIDialog*>(CGenAIDialog::Construct(nullptr, &params_)));
        ASSERT_NE(dialog_, nullptr);
        ASSERT_NE(dialog_->Data(), nullptr);
    }
    void TearDown() override {
        dialog_.reset();
        genai::SetModelAndKey({}, {});
    }
    GenAIDialog::SParams params_{1};
    std::unique_ptr<CGenAIDialog, DialogDelete> dialog_;
};

TEST_F(GenAiDialogState, AnUnknownBalanceKeepsTheEstimateUnpaidUntilAccountDataCome) {
    CGenAIDialog::CWindowData& d = *dialog_->Data();
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.balance, -1);
    dialog_->PromptEdited("punchy 'bass'");
    ASSERT_GT(d.cost, 0);
    EXPECT_NE(d.request.prompt.find("User prompt: 'punchy 'bass''"), std::string::npos);
    EXPECT_EQ(dialog_->CostText(),
              "|c|FFFFCCFF|e|" + std::to_string(d.cost) + "\nDLG_GENAI_NO_FUND__TITLE");
    EXPECT_EQ(dialog_->CostName(), "DLG_GENAI_COST__TITLE, Tok (LBL__ESTIMATE)");
    EXPECT_FALSE(dialog_->CanSend());

    // Through the hand-over the console uses: exactly the cost is enough.
    genai::ReceiveAccount(d.cost, "model-a", "key-a");
    EXPECT_EQ(d.balance, d.cost);
    EXPECT_TRUE(dialog_->CanSend());
    EXPECT_EQ(dialog_->CostText(), std::to_string(d.cost));
    EXPECT_EQ(genai::GetModelAndKey().key, "key-a");
    // The same balance again: the pair is still replaced.
    genai::ReceiveAccount(d.cost, "model-b", "key-b");
    EXPECT_EQ(genai::GetModelAndKey().model, "model-b");
    EXPECT_EQ(genai::GetModelAndKey().key, "key-b");
    genai::ReceiveAccount(d.cost - 1, "model-b", "key-b");
    EXPECT_FALSE(dialog_->CanSend());
}

TEST_F(GenAiDialogState, AResultShowsTheFinalCostAndEditingStartsAgain) {
    CGenAIDialog::CWindowData& d = *dialog_->Data();
    dialog_->SetAccount(100000, "m", "k");
    dialog_->PromptEdited("airy");
    d.busy = true;
    dialog_->OnGenAIResult("{\"name\": \"Airy\"}", 12, 30, true, d.requestNumber);
    EXPECT_FALSE(d.busy);
    EXPECT_TRUE(d.resultShown);
    EXPECT_EQ(d.cost, 42);
    EXPECT_TRUE(d.error.empty());
    EXPECT_EQ(dialog_->CostName(), "DLG_GENAI_COST__TITLE, Tok (LBL__FINAL)");
    EXPECT_EQ(dialog_->CostText(), "|c|00FF00FF|e|42");
    EXPECT_EQ(dialog_->ResultText(), "|c|00FF00FF|e|DLG_GENAI_NEW_PRESET__TITLE");
    EXPECT_FALSE(dialog_->CanSend());
    dialog_->PromptEdited("airier");
    EXPECT_FALSE(d.resultShown);
    EXPECT_TRUE(dialog_->CanSend());

    // A failure: its message in red, or "failed" without one.
    d.busy = true;
    dialog_->OnGenAIResult("Google API Error: 400:bad key", 0, 0, false, d.requestNumber);
    EXPECT_EQ(dialog_->ResultText(), "|c|FF0000FF|e|Google API Error: 400:bad key");
    EXPECT_EQ(d.cost, 0);
    dialog_->PromptEdited("again");
    d.busy = true;
    dialog_->OnGenAIResult("", 0, 0, false, d.requestNumber);
    EXPECT_EQ(dialog_->ResultText(), "|c|FF0000FF|e|NOTIFY__FAILED");

    // A cleared prompt: no cost, no error, nothing to send.
    dialog_->PromptEdited("");
    EXPECT_TRUE(d.prompt.empty());
    EXPECT_TRUE(d.request.prompt.empty());
    EXPECT_EQ(d.cost, 0);
    EXPECT_TRUE(d.error.empty());
}

TEST_F(GenAiDialogState, AResultAWindowDidNotAskForLeavesItAsItWas) {
    // An earlier window's request, closed while it ran, answers while this
    // one holds a prompt it has not sent.
    CGenAIDialog::CWindowData& d = *dialog_->Data();
    dialog_->SetAccount(100000, "m", "k");
    dialog_->PromptEdited("airy");
    const int64_t estimate = d.cost;
    for (const bool success : {true, false}) {
        dialog_->OnGenAIResult(success ? "{\"track_ids\": [1]}" : "Google API Error: 503", 12, 30,
                               success, d.requestNumber);
        EXPECT_FALSE(d.resultShown);
        EXPECT_TRUE(d.error.empty());
        EXPECT_EQ(d.cost, estimate);
        EXPECT_EQ(dialog_->ResultText(), "");
        EXPECT_TRUE(dialog_->CanSend());
    }
}

TEST_F(GenAiDialogState, AWindowWaitingForItsOwnRequestTakesNoOtherResult) {
    // An earlier window's request, closed while it ran, answers while this
    // one waits for the request it sent itself.
    CGenAIDialog::CWindowData& d = *dialog_->Data();
    dialog_->SetAccount(100000, "m", "k");
    dialog_->PromptEdited("airy");
    const int64_t estimate = d.cost;
    d.busy = true;
    d.requestNumber = 7;
    for (const bool success : {true, false}) {
        dialog_->OnGenAIResult(success ? "{\"track_ids\": [1]}" : "Google API Error: 503", 12, 30,
                               success, 6);
        EXPECT_TRUE(d.busy);
        EXPECT_FALSE(d.resultShown);
        EXPECT_TRUE(d.error.empty());
        EXPECT_EQ(d.cost, estimate);
        EXPECT_EQ(dialog_->ResultText(), "");
    }
    // Its own result still comes.
    dialog_->OnGenAIResult("{\"name\": \"Airy\"}", 12, 30, true, 7);
    EXPECT_FALSE(d.busy);
    EXPECT_TRUE(d.resultShown);
    EXPECT_EQ(d.cost, 42);
}

TEST_F(GenAiDialogState, AClosedWindowGetsNoAccountData) {
    dialog_.reset();
    genai::ReceiveAccount(5, "m", "k");
    EXPECT_EQ(genai::GetModelAndKey().model, "");
}

}  // namespace
}  // namespace ovix::mp::general
