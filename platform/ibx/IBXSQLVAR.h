#pragma once
// TIBXSQLVAR: one output column of a statement, or one parameter.
//
// A column reads its value from the statement's current row (valid until the next fetch or
// close); a text or BLOB column is returned as its bytes (UTF-8 for text). A parameter holds
// the value set by the caller until it is set again or the SQL text changes; setting a
// parameter that is reached by name sets every occurrence of that name.
//
// Text is a std::string of bytes: a zero character is an ordinary character and travels to
// and from the database unchanged. CHAR columns lose their trailing blanks when read.
// Numbers in text form are locale-free ("." as decimal separator).
// Times are System::TDateTime (days since 1899-12-30, local time, milliseconds kept) and pass
// unconverted: a Firebird TIMESTAMP has no time zone.
#include <cstdint>
#include <string>

#include "platform/system/DateTime.h"

class TIBSQL;

class TIBXSQLVAR {
public:
    // What a parameter was last set to (a column reports the kind of its SQL type).
    enum class TValueKind { Null, Text, Integer, Float, DateTime, Date, Time, Boolean, Blob };

    // Column: the alias the server reports (upper case unless quoted in the text).
    // Parameter: the name as it stands in the SQL text, without the colon.
    const std::string& Name() const { return m_name; }
    int Index() const { return m_index; }

    // Firebird's type code (SQL_VARYING 448, SQL_TEXT 452, SQL_DOUBLE 480, SQL_FLOAT 482,
    // SQL_LONG 496, SQL_SHORT 500, SQL_TIMESTAMP 510, SQL_BLOB 520, SQL_TYPE_TIME 560,
    // SQL_TYPE_DATE 570, SQL_INT64 580, SQL_BOOLEAN 32764) without the nullable bit.
    // For a parameter the declared type is known once the statement is prepared; 0 before.
    int SQLType() const { return m_sqlType; }
    int SQLScale() const { return m_scale; }      // 0 or negative: decimals of a NUMERIC/DECIMAL
    int SQLSubtype() const { return m_subType; }  // BLOB: 1 text, 0 binary
    unsigned Size() const { return m_length; }    // bytes in the message
    int CharSetId() const { return m_charSet; }
    bool IsNullable() const { return m_nullable; }

    bool IsNull() const;
    TValueKind ValueKind() const;

    // Conversions raise EIBClientError when the value cannot be converted (text that is
    // not a number, a number out of range). NULL reads as "", 0, 0.0, false.
    // AsString of a time: "yyyy-mm-dd hh:nn:ss.zzz" (DATE: "yyyy-mm-dd"; TIME "hh:nn:ss.zzz").
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    double AsFloat() const { return AsDouble(); }
    System::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // The bytes of a BLOB (or of a text column); same as AsString, named for binary data.
    std::string AsBlob() const { return AsString(); }

    // Parameter setters (EIBClientError on a column). The value is converted to the declared
    // type at execution; text that the layer cannot convert itself is handed to the server,
    // which converts it as a CAST would.
    void SetAsString(const std::string& value);
    void SetAsInteger(int32_t value);
    void SetAsInt64(int64_t value);
    void SetAsDouble(double value);
    void SetAsFloat(double value) { SetAsDouble(value); }
    void SetAsDateTime(System::TDateTime value);
    void SetAsDate(System::TDateTime value);  // date part only
    void SetAsTime(System::TDateTime value);  // time of day only
    void SetAsBoolean(bool value);
    // Bytes for a BLOB parameter (binary or text).
    void SetAsBlob(const std::string& bytes);
    // Sets the parameter to NULL.
    void Clear();
    void SetIsNull(bool value);

    // A parameter's value as set, unconverted: its kind and the field that kind uses (Text for
    // Text and Blob, Int for Integer and Boolean, Float for doubles and times).
    struct TParamValue {
        TValueKind Kind = TValueKind::Null;
        std::string Text;
        int64_t Int = 0;
        double Float = 0.0;
    };

private:
    friend class TIBSQL;
    TIBXSQLVAR(TIBSQL* owner, bool isParam, int index, std::string name);
    void SetValue(TValueKind kind, const std::string& text, int64_t i, double f);
    void StoreOne(TValueKind kind, const std::string& text, int64_t i, double f);
    const unsigned char* Data() const;  // column: the value in the current row
    struct TValue;
    TValue Current() const;  // the value as set (parameter) or as read (column)
    // The text form of a value of this kind (AsString's).
    static std::string TextOf(TValueKind kind, const std::string& text, int64_t i, double f, int scale);
    void CopyParamValue(TParamValue& out) const {
        out.Kind = m_kind;
        // Only a text carries one; the others keep the room of the last text they held.
        if (m_kind == TValueKind::Text || m_kind == TValueKind::Blob)
            out.Text = m_text;
        else
            out.Text.clear();
        out.Int = m_int;
        out.Float = m_float;
    }

    // Shared description.
    TIBSQL* m_owner = nullptr;
    bool m_isParam = false;
    int m_index = 0;
    std::string m_name;
    std::string m_upperName;
    // Parameter: its name stands more than once in the text (a value set goes to every place).
    bool m_sharedName = false;
    int m_sqlType = 0;
    int m_scale = 0;
    int m_subType = 0;
    unsigned m_length = 0;
    int m_charSet = 0;
    bool m_nullable = true;
    // Column: where the value and its null flag sit in the row message.
    unsigned m_offset = 0;
    unsigned m_nullOffset = 0;
    // Parameter: the value as set.
    TValueKind m_kind = TValueKind::Null;
    std::string m_text;
    int64_t m_int = 0;
    double m_float = 0.0;
};
