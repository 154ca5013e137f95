#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/util/message_differencer.h>

#include <map>
#include <string>
#include <vector>

#include "MessageJson.h"
#include "battle_messages.pb.h"

namespace pb = google::protobuf;

namespace {

// Fills every field of m with values that differ by field and element (negative int32,
// non-integral floats, true, texts of several lengths, two elements per list) so that each
// field's bytes can be told apart.
void FillAll(pb::Message& m, int& nSeed, int nDepth = 0) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor* f = d->field(i);
        const int nCount = f->is_repeated() ? 2 : 1;
        for (int k = 0; k < nCount; ++k) {
            const int n = ++nSeed;
            switch (f->cpp_type()) {
                case pb::FieldDescriptor::CPPTYPE_UINT32:
                    f->is_repeated() ? r->AddUInt32(&m, f, 100000u * n + 7) : r->SetUInt32(&m, f, 100000u * n + 7);
                    break;
                case pb::FieldDescriptor::CPPTYPE_INT32:
                    f->is_repeated() ? r->AddInt32(&m, f, -n) : r->SetInt32(&m, f, -n);
                    break;
                case pb::FieldDescriptor::CPPTYPE_UINT64:
                    f->is_repeated() ? r->AddUInt64(&m, f, (1ull << 40) + n) : r->SetUInt64(&m, f, (1ull << 40) + n);
                    break;
                case pb::FieldDescriptor::CPPTYPE_FLOAT:
                    f->is_repeated() ? r->AddFloat(&m, f, n + 0.25f) : r->SetFloat(&m, f, -(n + 0.25f));
                    break;
                case pb::FieldDescriptor::CPPTYPE_BOOL:
                    f->is_repeated() ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
                    break;
                case pb::FieldDescriptor::CPPTYPE_ENUM: {
                    const pb::EnumDescriptor* e = f->enum_type();
                    const pb::EnumValueDescriptor* v = e->value((n) % e->value_count());
                    f->is_repeated() ? r->AddEnum(&m, f, v) : r->SetEnum(&m, f, v);
                    break;
                }
                case pb::FieldDescriptor::CPPTYPE_STRING: {
                    const std::string s = (k == 1) ? std::string() : "text-" + std::to_string(n) + std::string(n % 200, 'z');
                    f->is_repeated() ? r->AddString(&m, f, s) : r->SetString(&m, f, s);
                    break;
                }
                case pb::FieldDescriptor::CPPTYPE_MESSAGE:
                    if (nDepth < 3) FillAll(f->is_repeated() ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), nSeed, nDepth + 1);
                    break;
                default:
                    FAIL() << "field kind not in the catalogue: " << f->full_name();
            }
        }
    }
}

const pb::Descriptor* DescriptorOf(const std::string& strName) {
    return pb::DescriptorPool::generated_pool()->FindMessageTypeByName("morvane.battle." + strName);
}

}  // namespace

// libprotobuf encodes every field set; our classes decode it and encode the same bytes again.
TEST(ProtocOracle, EveryMessageAgreesByteForByteBothWays) {
    ASSERT_EQ(Msgcat::Catalogue().size(), 28u);  // 23 received, 11 sent, 6 of them both ways
    for (const Msgcat::CatalogueEntry& e : Msgcat::Catalogue()) {
        SCOPED_TRACE(e.szName);
        const pb::Descriptor* d = DescriptorOf(e.szName);
        ASSERT_NE(d, nullptr);
        std::unique_ptr<pb::Message> theirs(pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
        int nSeed = 0;
        FillAll(*theirs, nSeed);
        std::string strTheirs;
        ASSERT_TRUE(theirs->SerializeToString(&strTheirs));
        const std::vector<uint8_t> bytesTheirs(strTheirs.begin(), strTheirs.end());

        const Msgcat::Json decoded = e.fnDecode(bytesTheirs);
        const std::vector<uint8_t> bytesOurs = e.fnEncode(decoded);
        EXPECT_EQ(bytesOurs, bytesTheirs);

        std::unique_ptr<pb::Message> back(theirs->New());
        ASSERT_TRUE(back->ParseFromArray(bytesOurs.data(), static_cast<int>(bytesOurs.size())));
        EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*back, *theirs));
    }
}

// Our new messages write every scalar as 0 and leave unset texts out; libprotobuf reads that
// as all scalars present with 0 and the texts absent.
TEST(ProtocOracle, OurDefaultsReadAsZerosAndAbsentTexts) {
    for (const Msgcat::CatalogueEntry& e : Msgcat::Catalogue()) {
        SCOPED_TRACE(e.szName);
        const pb::Descriptor* d = DescriptorOf(e.szName);
        ASSERT_NE(d, nullptr);
        Msgcat::Json blank = Msgcat::Json::object();
        // Required texts must be set for our encode; give them the empty text.
        for (int i = 0; i < d->field_count(); ++i) {
            if (d->field(i)->is_required()) blank[d->field(i)->name()] = "";
        }
        const std::vector<uint8_t> ours = e.fnEncode(blank);
        std::unique_ptr<pb::Message> theirs(pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
        ASSERT_TRUE(theirs->ParseFromArray(ours.data(), static_cast<int>(ours.size())));
        const pb::Reflection* r = theirs->GetReflection();
        for (int i = 0; i < d->field_count(); ++i) {
            const pb::FieldDescriptor* f = d->field(i);
            SCOPED_TRACE(f->name());
            if (f->is_repeated()) {
                EXPECT_EQ(r->FieldSize(*theirs, f), 0);
            } else if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING) {
                EXPECT_EQ(r->HasField(*theirs, f), f->is_required());
            } else if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_ENUM && f->enum_type()->FindValueByNumber(0) == nullptr) {
                // Our constructor's 0 is no member of this enumeration: proto2 keeps it as an
                // unknown field, so the field reads as absent there.
                EXPECT_FALSE(r->HasField(*theirs, f));
                EXPECT_FALSE(r->GetUnknownFields(*theirs).empty());
            } else {
                EXPECT_TRUE(r->HasField(*theirs, f));
            }
        }
    }
}
