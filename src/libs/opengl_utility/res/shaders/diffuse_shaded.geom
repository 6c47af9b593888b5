#version 150 compatibility
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
out vec3 norm;
void main()
{
    vec3 p0 = gl_in[0].gl_Position.xyz;
    vec3 p1 = gl_in[1].gl_Position.xyz;
    vec3 p2 = gl_in[2].gl_Position.xyz;
    vec3 n = normalize(cross(p1 - p0, p2 - p0));
    for (int i = 0; i < 3; ++i) {
        norm = n;
        gl_Position = projMatrix * viewMatrix * vec4(gl_in[i].gl_Position.xyz, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
