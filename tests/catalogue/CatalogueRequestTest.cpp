/*
 * Checks the helpers that name a catalogue request and its cached copy. ComputeQueryKey gives a
 * digest of the upper-cased model plus a suffix. BuildCatalogueObjectName builds the request path
 * with the model percent-encoded as one segment, and MaskQueryKey hides that key for the log.
 * BuildCatalogueCachePath places the file in a fixed subfolder below TMPDIR, with unsafe
 * characters replaced. Each test walks a table of inputs and expected outputs, one row per case.
 */
#include "catalogue/CatalogueRequest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace ridor {
namespace {

// The build's default key suffix is "Rz7kQ2w"; the digests were computed
// with md5sum from the bytes given.
TEST(QueryKey, IsTheDigestOfTheUpperCasedNameOneBytePerUnit) {
  struct Case {
    QString model;
    const char* key;
  };
  const Case cases[] = {
      {QStringLiteral("V100"), "f42b19150ac4fc7f6d859ebf51ff61c5"},    // "V100RZ7KQ2W"
      {QStringLiteral("v100"), "f42b19150ac4fc7f6d859ebf51ff61c5"},    // same key, any case
      {QStringLiteral("DS 310"), "23a225e471a1d4f2eaa36a9ac73f8fcc"},  // the blank kept
      {QStringLiteral("ün"), "145cdbcd24f6152469f3fa002e5383a3"},      // "\xDCNRZ7KQ2W", not UTF-8
      {QString(QChar(0x0100)), "c68ff811c6cb0d122ba5f518f79fb2bb"},    // U+0100 gives the byte 00
  };
  // Upper-casing happens before hashing, which is why "V100" and "v100" share one digest. Each
  // UTF-16 unit becomes one byte, so "ü" hashes as a single byte and not as its two UTF-8 bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeQueryKey(c.model), QLatin1String(c.key)) << c.model.toStdString();
  }
}

TEST(CatalogueObjectName, CarriesTheModelAsOneEscapedSegmentAndMasksForTheLog) {
  struct Case {
    QString model;
    QString segment;
  };
  // Unreserved characters ("-", ".", "_" and "~") stay as they are, "%" itself becomes "%25", and
  // "Ü" is sent as its UTF-8 bytes. The path therefore encodes as UTF-8 while the key above takes
  // one byte per unit.
  const Case cases[] = {
      {QStringLiteral("V100"), QStringLiteral("V100")},
      {QStringLiteral("DS 310"), QStringLiteral("DS%20310")},
      {QStringLiteral("A/B"), QStringLiteral("A%2FB")},
      {QStringLiteral("Q?api_key=x#y"), QStringLiteral("Q%3Fapi_key%3Dx%23y")},
      {QStringLiteral("a-b.c_d~e"), QStringLiteral("a-b.c_d~e")},
      {QStringLiteral("Ün%"), QStringLiteral("%C3%9Cn%25")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.toStdString());
    // The path segment keeps the model's case while the key does not, so both parts are checked
    // against separately computed values.
    const QString name = BuildCatalogueObjectName(c.model);
    EXPECT_EQ(name, QStringLiteral("/en/wp-json/rerudu/wpdm/installer/") + c.segment + QStringLiteral("?api_key=") +
                        ComputeQueryKey(c.model));
    const QString masked = MaskQueryKey(name);
    EXPECT_EQ(masked,
              QStringLiteral("/en/wp-json/rerudu/wpdm/installer/") + c.segment + QStringLiteral("?api_key=********"));
    // The masked form must not hold the real key anywhere, not only after "api_key=", so logging
    // the masked name cannot reveal it.
    EXPECT_FALSE(masked.contains(ComputeQueryKey(c.model)));
  }
  // Paths differ by case, keys do not.
  EXPECT_NE(BuildCatalogueObjectName(QStringLiteral("ds 310")), BuildCatalogueObjectName(QStringLiteral("DS 310")));
}

TEST(CatalogueCachePath, KeepsTheFileInTheWorkingFolder) {
  QTemporaryDir temp;
  // TMPDIR is pointed at a fresh temporary folder so the expected path can be built from temp and
  // compared in full.
  ASSERT_TRUE(temp.isValid());
  ::setenv("TMPDIR", temp.path().toLocal8Bit().constData(), 1);
  struct Case {
    QString model;
    QString fileName;
  };
  const Case cases[] = {
      {QStringLiteral("DS 310"), QStringLiteral("RidorirOzoraz_DS 310.json")},
      {QStringLiteral("ds 310"), QStringLiteral("RidorirOzoraz_ds 310.json")},
      {QStringLiteral("a\\b/c:d*e?f\"g<h>i|j"), QStringLiteral("RidorirOzoraz_a_b_c_d_e_f_g_h_i_j.json")},
      {QStringLiteral("tab\there\nnew\x7f"), QStringLiteral("RidorirOzoraz_tab_here_new_.json")},
      {QStringLiteral("../x"), QStringLiteral("RidorirOzoraz_.._x.json")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildCatalogueCachePath(c.model), temp.filePath(QStringLiteral("RidorirOzoraz/")) + c.fileName)
        << c.model.toStdString();
  }
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace ridor
