#version 150 compatibility
layout(triangles) in;
layout(line_strip, max_vertices = 6) out;
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
uniform float scale;
void main()
{
    vec3 p0 = gl_in[0].gl_Position.xyz;
    vec3 p1 = gl_in[1].gl_Position.xyz;
    vec3 p2 = gl_in[2].gl_Position.xyz;
    vec3 n = normalize(cross(p1 - p0, p2 - p0));
    vec3 centre = (p0 + p1 + p2) / 3.0;
    gl_Position = projMatrix * viewMatrix * vec4(centre, 1.0);
    EmitVertex();
    gl_Position = projMatrix * viewMatrix * vec4(centre + n * scale, 1.0);
    EmitVertex();
    EndPrimitive();
}
