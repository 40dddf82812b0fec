#pragma once
// Site::CSite: one site (a circular zone: centre in minutes of arc, radius in metres) or one
// folder of sites, a row of the table Sites. Site::CSitesList: sites in a kept order.
#include <list>
#include <string>

namespace Site {

class CSite {
public:
    CSite() = default;

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    std::string Name() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    double Latitude() const { return m_Latitude; }
    void SetLatitude(const double& value) { m_Latitude = value; }
    double Longitude() const { return m_Longitude; }
    void SetLongitude(const double& value) { m_Longitude = value; }
    double Radius() const { return m_Radius; }
    void SetRadius(const double& value) { m_Radius = value; }
    bool IsDirectory() const { return m_IsDirectory; }
    void SetDirectory(bool value) { m_IsDirectory = value; }
    // Parent folder as stored; 0 is the top level, -1 until read or set.
    int RootId() const { return m_RootId; }
    void SetRootId(int id) { m_RootId = id; }

    // The point lies strictly closer to the centre than the radius (the edge is outside).
    bool IsInside(const double& latitude, const double& longitude) const;

private:
    int m_Id = -1;
    std::string m_Name;
    double m_Latitude = 0;
    double m_Longitude = 0;
    double m_Radius = 0;
    bool m_IsDirectory = false;
    int m_RootId = -1;
};

using CSitesList = std::list<CSite>;

}  // namespace Site
