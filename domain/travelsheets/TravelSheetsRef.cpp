/*
 * Maps the sheets of one car to rows of the TravelSheets table. The three writing methods each run
 * one parameterised statement inside DB::InWritePlain and leave the items already in the list
 * alone, while RefreshFromDB replaces those items with what it selects. A caller that wants the
 * list to show a stored change must therefore refresh it or adjust the items itself. Update and
 * delete find the row by the sheet's id alone, so the id set by InsertToDB has to stay with the
 * sheet.
 */
#include "domain/travelsheets/TravelSheetsRef.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

namespace TravelSheet {

void CTravelSheetsRef::InsertToDB(CTravelSheet* sheet) {
    // Declared outside the lambda because the id read in the transaction body goes to the sheet
    // only after InWritePlain has returned; an exception skips SetId and the sheet keeps its old
    // id.
    int id = -1;
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " insert into TravelSheets( IDs,                                                     Name,             "
            "                                       FromDate,                                                ToDate, "
            "                                                 CarId,                                                   "
            "TravelId )                                       values( GEN_ID(TravelSheetsIdGen, 1),                    "
            "        :Name,                                                   :FromDate,                               "
            "                :ToDate,                                                 :CarId,                          "
            "                        :TravelId )                    returning IDs                                      "
            "     ");
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(sheet->Name(), 256));
        sql.ParamByName("FromDate").SetAsDateTime(sheet->FromDate());
        sql.ParamByName("ToDate").SetAsDateTime(sheet->ToDate());
        // The car comes from the sheet, not from m_CarId: a sheet carrying another car's id is
        // stored under that car, and this list's next refresh does not select it.
        sql.ParamByName("CarId").SetAsInteger(sheet->CarId());
        sql.ParamByName("TravelId").SetAsInteger(sheet->TravelId());
        sql.ExecQuery();
        // The generated id arrives through the returning clause, so it must be read before Close.
        id = sql.FieldByName("IDs").AsInteger();
        sql.Close();
    });
    sheet->SetId(id);
}

void CTravelSheetsRef::RemoveFromDB(const CTravelSheet& sheet) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" delete from TravelSheets where Ids = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(sheet.Id());
        sql.ExecQuery();
    });
}

void CTravelSheetsRef::UpdateDB(const CTravelSheet& sheet) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update TravelSheets set Name = :Name,                                  FromDate = :FromDate,             "
            "             ToDate   = :ToDate,                            CarId    = :CarId,                            "
            " "
            "TravelId = :TravelId   where IDs = :IDs                              ");
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(sheet.Name(), 256));
        sql.ParamByName("FromDate").SetAsDateTime(sheet.FromDate());
        sql.ParamByName("ToDate").SetAsDateTime(sheet.ToDate());
        sql.ParamByName("CarId").SetAsInteger(sheet.CarId());
        sql.ParamByName("TravelId").SetAsInteger(sheet.TravelId());
        // An id that matches no row changes nothing and raises no error.
        sql.ParamByName("IDs").SetAsInteger(sheet.Id());
        sql.ExecQuery();
    });
}

void CTravelSheetsRef::RefreshFromDB() {
    // Emptied first because AppendItem adds to what is there; without this a second refresh would
    // list each sheet twice.
    Clear();
    DB::InReadPlain([&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(std::vector<std::string>{"SELECT * from TravelSheets  where 1 = 1               ",
                                              " and CarId = :CarId ", " ORDER BY FromDate, ToDate, Name "});
        query.ParamByName("CarId").SetAsInteger(m_CarId);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            CTravelSheet sheet(query.FieldByName("IDs").AsInteger());
            sheet.SetName(query.FieldByName("Name").AsString());
            sheet.SetPeriod(query.FieldByName("FromDate").AsDateTime(), query.FieldByName("ToDate").AsDateTime());
            sheet.SetCarId(query.FieldByName("CarId").AsInteger());
            sheet.SetTravelId(query.FieldByName("TravelId").AsInteger());
            AppendItem(sheet);
        }
        query.Close();
    });
}

}  // namespace TravelSheet
